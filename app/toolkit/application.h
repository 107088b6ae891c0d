// application.h: the application object: its window, the program's forms, its title and icon,
// the event loop and the standard error box.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit/form.h"

namespace tk {

// What the program names for the toolkit: the class of the application window, the icon
// resource that every window shows, and what the standard error box makes of an error's
// message (the message as it stands when none is given).
struct ApplicationResources {
  const char* window_class;
  const char* icon;
  std::string (*error_text)(std::string_view message) = nullptr;
};

class Application {
 public:
  // Loads the common controls and the program icon and creates the application window,
  // hidden; call once, before any form.
  void Initialize(const ApplicationResources& resources);

  const std::string& Title() const { return title_; }
  // The title is the application window's caption: what the system shows for the running
  // program (its taskbar entry), and the title of the standard error box.
  void SetTitle(std::string_view title);

  // The application window: a window of no size that holds the program's taskbar entry and
  // owns every form and the standard error box.
  HWND Handle() const { return window_.get(); }

  // Creates a form of type T, owned by the application, and sets reference to it before the
  // window is built, so that its creation handler already reaches it. The first form created
  // is the main form: closing it ends the program.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    Form& created = *form;
    forms_.push_back(std::move(form));
    if (!main_form_) main_form_ = &created;
    created.Create(Handle());
  }

  // Shows the application window and the main form and dispatches events until the quit
  // request is taken; then the forms are destroyed, the last created first, and the
  // application window after them.
  void Run();

  // Minimising the main form minimises the application: its window becomes iconic and the
  // forms that were shown are hidden. Restoring it shows them again.
  void Minimize();
  void Restore();

  // Posts the quit request; the event loop ends when it takes it.
  void Terminate();

  // Dispatches every pending event and returns; a quit request among them is noted.
  void ProcessMessages();

  // Waits for one event and dispatches it.
  void HandleMessage();

  bool Terminated() const { return terminated_; }
  Form* MainForm() const { return main_form_; }
  HINSTANCE Instance() const { return instance_; }
  HICON Icon() const { return icon_; }
  // Pixels per inch of the screen; layouts are made for 96 and scaled by this.
  int Dpi() const { return dpi_; }

  // The standard error box: owned by the application window, titled with the application
  // title; every form waits for it, as for a modal form.
  void ShowException(std::string_view message);

  // Runs handler; an exception that leaves it is shown in the standard error box, and the
  // caller goes on as if the handler had returned.
  template <class F>
  void Guard(F&& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      ShowException(error.what());
    } catch (...) {
      ShowException("Unexpected error");
    }
  }

  // Disables every enabled form but except (none for nullptr), for a modal display; returns
  // what it disabled.
  std::vector<HWND> DisableFormsExcept(const Form* except);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void CreateHandle(const char* window_class);
  void Dispatch(MSG& message);
  // The form that takes the activation when the application window gets it: the shown
  // form that takes input (a modal one, or else the main form), or the box that the
  // shown form waits for.
  HWND FormToActivate() const;

  std::string title_;
  std::string (*error_text_)(std::string_view message) = nullptr;
  HINSTANCE instance_ = nullptr;
  HICON icon_ = nullptr;
  int dpi_ = 96;
  bool terminated_ = false;
  WindowHandle window_;
  std::vector<std::unique_ptr<Form>> forms_;
  Form* main_form_ = nullptr;
  std::vector<HWND> hidden_by_minimize_;
};

// The one application object of the program.
Application& App();

}  // namespace tk
