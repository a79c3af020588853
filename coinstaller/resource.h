// Resource identifiers of Drvkit (shared by its resource script and its code).
#pragma once

// The embedded data (type RCDATA): the publisher certificate and the certificate tool's
// x86 and x64 builds.
#define IDR_PUBLISHER_CERTIFICATE 101
#define IDR_CERTMGR_X86 102
#define IDR_CERTMGR_X64 103
