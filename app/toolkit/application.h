// application.h: the application object: the program's forms, its title and icon, the event loop
// and the standard error box.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form.h"

namespace tk {

class Application {
 public:
  // Loads the common controls and the program icon MAINICON; call once, before any form.
  void Initialize();

  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = title; }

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
    created.Create(main_form_ == &created ? nullptr : main_form_->Handle());
  }

  // Shows the main form and dispatches events until the quit request is taken; then the
  // forms are destroyed, the last created first.
  void Run();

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

  // The standard error box: owned by the main form, titled with the application title.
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

  // Disables every enabled form but except, for a modal display; returns what it disabled.
  std::vector<HWND> DisableFormsExcept(const Form& except);

 private:
  void Dispatch(MSG& message);

  std::string title_;
  HINSTANCE instance_ = nullptr;
  HICON icon_ = nullptr;
  int dpi_ = 96;
  bool terminated_ = false;
  std::vector<std::unique_ptr<Form>> forms_;
  Form* main_form_ = nullptr;
};

// The one application object of the program.
Application& App();

}  // namespace tk
