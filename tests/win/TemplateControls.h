// The seven controls of the main dialog as designed, in template order (the tab order): one
// table for the test of the compiled template and the test of the live dialog.
#pragma once

#include "resource.h"

#include <windows.h>
#include <commctrl.h>

struct TemplateControl {
    int id;
    const char *className;     // as the live control reports it
    const char *templateClass; // as the template names it: "#130" is a predefined ordinal
    const char *text;
    RECT units; // x, y, width and height in dialog units
    DWORD style;
};

inline const TemplateControl kTemplateControls[] = {
    {IDC_MAC_LABEL,
     "Static",
     "#130",
     "MAC:",
     {4, 4, 36, 8},
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_MAC_EDIT,
     "Edit",
     "#129",
     "",
     {46, 2, 102, 12},
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
    {IDC_SEARCH,
     "Button",
     "#128",
     "Search",
     {152, 2, 50, 12},
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_FLAT},
    {IDC_NAME_LABEL,
     "Static",
     "#130",
     "Name:",
     {4, 18, 40, 8},
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
    {IDC_NAME_EDIT,
     "Edit",
     "#129",
     "",
     {46, 16, 102, 12},
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
    {IDC_RESULT_LIST,
     "SysListView32",
     "SysListView32",
     "",
     {2, 30, 298, 108},
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_AUTOARRANGE},
    {IDC_CLEAN,
     "Button",
     "#128",
     "Clean",
     {152, 16, 50, 12},
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
