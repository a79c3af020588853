// Resource ids of the Playback and ASIO pages, shared by their templates (pages.rc) and
// their code.
#pragma once

// Templates.
#define IDD_PAGE_PLAY 107
#define IDD_PAGE_ASIO 111

// Playback page: the rate column, the width column, the volume controls and mute.
#define IDC_PLAY_RATE_96000 1001
#define IDC_PLAY_RATE_88200 1002
#define IDC_PLAY_RATE_48000 1003
#define IDC_PLAY_RATE_44100 1004
#define IDC_PLAY_RATE_32000 1005
#define IDC_PLAY_BITS_32 1006
#define IDC_PLAY_BITS_24 1007
#define IDC_PLAY_BITS_16 1008
#define IDC_PLAY_VOLUME_LEFT 1021
#define IDC_PLAY_VOLUME_RIGHT 1022
#define IDC_PLAY_MUTE 1024
#define IDC_PLAY_LABEL_LEFT 1046
#define IDC_PLAY_LABEL_RIGHT 1047

// ASIO page: the driver's state and device, the preferred width and buffer, the format.
#define IDC_ASIO_STATE 1032
#define IDC_ASIO_DEVICE 1033
#define IDC_ASIO_BITS_32 1039
#define IDC_ASIO_FORMAT 1040
#define IDC_ASIO_BITS_24 1041
#define IDC_ASIO_BITS_16 1042
#define IDC_ASIO_BUFFER 1045
