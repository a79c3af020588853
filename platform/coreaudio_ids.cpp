// The Core Audio class and interface identifiers for the Windows build. MinGW's import
// libraries do not carry them, so they are defined here, once, from the SDK headers; the
// Linux declarations define themselves.
#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <initguid.h>
// Property keys follow INITGUID only when their definition macro is made again after it.
#include <propkeydef.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
#include <devicetopology.h>
#include <functiondiscoverykeys_devpkey.h>
#endif
