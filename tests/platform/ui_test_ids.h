// Resource ids of the user32 conformance tests' resource script.
#pragma once

#define IDI_TEST 128
#define IDD_CONTROLS 100
#define IDD_UNKNOWN_CLASS 101
#define IDC_RATE_A 1001
#define IDC_RATE_B 1002
#define IDC_RATE_C 1003
#define IDC_WIDTH_X 1006
#define IDC_WIDTH_Y 1007
#define IDC_MUTE 1024
#define IDC_COMBO 1045
#define IDC_TRACK 1021
#define IDC_TAB 1010
#define IDC_IP 1050
#define IDC_LABEL 1046
