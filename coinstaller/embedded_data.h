// The data Drvkit carries as resources of its program file: the publisher certificate
// and the certificate tool's builds.
#pragma once

#include "coinstaller/resource.h"
#include "platform/win32.h"

// The bytes of a resource of the program; FALSE when it has none of that identifier.
BOOL LoadEmbeddedData(int nId, const BYTE** ppData, DWORD* pcbData);
