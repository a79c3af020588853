// The Core Audio class and interface identifiers. Windows' import libraries do not carry
// them, so the Windows build defines them here from the SDK headers; the Linux build's
// declarations define themselves.
#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <initguid.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
#include <devicetopology.h>
#endif
