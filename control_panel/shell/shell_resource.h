// Resource ids of the panel's program: its icon, the main dialog and the Information page.
// The ASIO and Playback pages keep theirs in control_panel/pages/page_resource.h.
#pragma once

#define IDI_TERNIX32ACPL 128
#define IDD_TERNIX32ACPL_DIALOG 102
#define IDD_PPAGE_INFORMATION 109
#define IDC_PAGE_TABS 1000
