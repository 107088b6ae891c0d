// control_ids.h: the identifiers of the window program's windows, controls and commands.
// The end-to-end test driver finds and drives the running program by these.
#pragma once

// Window classes (registered by the program).
#define MV_CLASS_APPLICATION "TkApplication"  // the application window, owner of the others
#define MV_CLASS_MAIN "TpMain"
#define MV_CLASS_ABOUT "TpAbout"

// Controls of the main window (child window identifiers).
#define MV_ID_HASH_STRING 101  // pHashString, EDIT
#define MV_ID_STR_HASH 102     // pStrHash, EDIT, read-only
#define MV_ID_REPORT 103       // pReport, SysListView32, report style, owner data
#define MV_ID_BAR 104          // pBar, msctls_statusbar32, three panels

// Menu commands of the main window (WM_COMMAND identifiers).
#define MV_CMD_OPEN 201   // File > Open
#define MV_CMD_EXIT 202   // File > Exit
#define MV_CMD_ABOUT 203  // Help > About

// Controls of the About box.
#define MV_ID_ICON 301       // pIcon, STATIC with SS_ICON
#define MV_ID_APP_NAME 302   // pAppName
#define MV_ID_COPYRIGHT 303  // pCopyright
#define MV_ID_WEB 304        // pWeb
#define MV_ID_WEB_SITE 305   // pWebSite, the link
#define MV_ID_SEPARATOR 306  // pSeparator
#define MV_ID_BTN_OK 307     // pBtnOk

// Resources (also named so in the resource script).
#define MV_RES_MAINICON "MAINICON"
