// Resource ids of the sample dialog program (shared by its resource script and its code).
#pragma once

#define IDI_SAMPLE 128
#define IDD_SAMPLE 100
#define IDD_SAMPLE_PAGE 101

#define IDC_RATE_44100 1001
#define IDC_RATE_48000 1002
#define IDC_RATE_96000 1003
#define IDC_MUTE 1010
#define IDC_BUFFER 1020
#define IDC_LEVEL 1030
#define IDC_TABS 1040
#define IDC_ADDRESS 1050
#define IDC_STATUS 1060
#define IDC_PAGE_TEXT 1101
#define IDC_PAGE_OPTION 1102

// A command with no control, as a menu sends it.
#define ID_SAMPLE_COMMAND 32801
// A private message with plain-number parameters.
#define WM_SAMPLE_MESSAGE (WM_APP + 5)
