// Identifiers of the remote-control page's template.
#pragma once

#define IDD_PAGE_REMOTE 110
#define IDC_REMOTE_PORT 1013
#define IDC_REMOTE_ACTIVATE 1014
#define IDC_REMOTE_LOCAL_ADDRESS 1017
#define IDC_REMOTE_NOTIFY 1018
#define IDC_REMOTE_REFRESH 1019
#define IDC_REMOTE_ADDRESSES 1020
#define IDC_REMOTE_SENDER 1021
