// Resource identifiers shared by orvelanth.rc and the program's code.
#pragma once

#define IDD_MAIN 1001
#define IDI_APP  8001

#define IDC_NAME_LABEL  4001
#define IDC_MAC_LABEL   4002
#define IDC_MAC_EDIT    4003
#define IDC_SEARCH      4004
#define IDC_NAME_EDIT   4005
#define IDC_RESULT_LIST 4006
#define IDC_CLEAN       4007
