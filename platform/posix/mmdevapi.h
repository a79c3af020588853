// Windows Core Audio for Linux builds: the multimedia device API (enumerator, endpoint
// collections, property stores, endpoint notifications), the device topology API
// (connectors, parts, volume, mute, input selector) and the endpoint volume API. The
// declarations carry Windows' names, slot orders and values; the objects behind them
// serve the endpoints that the emulated device publishes in the root folder's registry.
#pragma once

#include "ole32.h"
#include "win_types.h"

// ---- property values ----
typedef unsigned short VARTYPE;
// Only these tags are declared. Each one names the union member of PROPVARIANT that holds the
// value: VT_LPWSTR uses pwszVal, VT_UI4 uses ulVal, VT_BLOB uses blob and VT_CLSID uses puuid.
enum VARENUM : VARTYPE {
  // This is zero, so a PROPVARIANT zeroed by PropVariantInit reads as VT_EMPTY, with nothing for
  // PropVariantClear to free.
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BOOL = 11,
  VT_UI4 = 19,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_BLOB = 65,
  VT_CLSID = 72,
};

// cbSize counts the bytes at pBlobData. For a VT_BLOB value, PropVariantClear frees that buffer.
typedef struct tagBLOB {
  ULONG cbSize;
  BYTE* pBlobData;
} BLOB, *LPBLOB;

// vt picks the live member of the union below. The other members share the same storage and mean
// nothing, so code must test vt before reading any of them.
typedef struct tagPROPVARIANT {
  VARTYPE vt;
  // The three reserved words bring the header to 2 + 3 * 2 = 8 bytes, so the union starts at
  // offset 8, as Windows callers expect.
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    CHAR cVal;
    UCHAR bVal;
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    LARGE_INTEGER hVal;
    ULARGE_INTEGER uhVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    // This is the member for VT_BOOL. It is a two-byte SHORT, not a BOOL, so it must not be read
    // or written through a BOOL pointer.
    SHORT boolVal;
    LPSTR pszVal;
    LPWSTR pwszVal;
    CLSID* puuid;
    BLOB blob;
    IUnknown* punkVal;
  };
} PROPVARIANT, *LPPROPVARIANT;
// Lets the store's SetValue take a value without copying the whole PROPVARIANT.
typedef const PROPVARIANT& REFPROPVARIANT;

// A key is the pair of fmtid and pid. Several keys below share one fmtid and differ only in pid.
typedef struct _tagpropertykey {
  GUID fmtid;
  DWORD pid;
} PROPERTYKEY;
typedef const PROPERTYKEY& REFPROPERTYKEY;

// Both parts must match. PKEY_Device_FriendlyName and PKEY_Device_DeviceDesc share their fmtid and
// differ only by pid, 14 against 2.
inline bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

// Zeroes every byte, which leaves vt at VT_EMPTY and every pointer null. Used on a value that
// still owns text, blob data or an interface, it drops them without freeing them, so clear such a
// value with PropVariantClear first.
#define PropVariantInit(pvar) std::memset((pvar), 0, sizeof(PROPVARIANT))

// Read access is zero, so it cannot be found with a bit test. Tell read from write by the write
// bits or by comparing the whole value.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L

extern "C" {
// Frees what the value owns (text, blob data, an interface reference) and leaves it
// VT_EMPTY. A type it does not know gives DISP_E_BADVARTYPE and leaves the value as it is.
HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar);
}
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)

// ---- result codes ----
#define FACILITY_AUDCLNT 0x889
// The audio client codes carry FACILITY_AUDCLNT in their middle: 0x88890003 is the error bit
// 0x80000000, plus 0x889 shifted left by 16, plus code 3.
#define AUDCLNT_E_WRONG_ENDPOINT_TYPE ((HRESULT)0x88890003L)
// Given when a control's adapter is gone, and when an endpoint that is not exactly active is
// activated.
#define AUDCLNT_E_DEVICE_INVALIDATED ((HRESULT)0x88890004L)
#define E_NOTFOUND ((HRESULT)0x80070490L)  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)

// ---- the multimedia device API ----
typedef enum __EDataFlow { eRender = 0, eCapture = 1, eAll = 2, EDataFlow_enum_count = 3 } EDataFlow;
// Roles only serve to pick a default endpoint. eAll in EDataFlow is accepted for enumeration but
// refused when a default is asked for.
typedef enum __ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2, ERole_enum_count = 3 } ERole;

// The states are single bits, so one mask can ask for several: DEVICE_STATE_ACTIVE |
// DEVICE_STATE_UNPLUGGED is 0x9.
#define DEVICE_STATE_ACTIVE 0x00000001
#define DEVICE_STATE_DISABLED 0x00000002
#define DEVICE_STATE_NOTPRESENT 0x00000004
#define DEVICE_STATE_UNPLUGGED 0x00000008
// The OR of the four state bits. An enumeration mask with any bit outside it, such as 0x10, is
// refused with E_INVALIDARG.
#define DEVICE_STATEMASK_ALL 0x0000000F

// The order of the virtual methods is the vtable layout that Windows callers index. Moving or
// inserting one shifts every later slot and breaks calls made through the interface.
struct IPropertyStore : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
};

// The enumerator hands these clients to RegisterNotificationClient and
// UnregisterNotificationClient.
struct IMMNotificationClient : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR pwstrDeviceId, DWORD dwNewState) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR pwstrDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR pwstrDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) = 0;
  // The key is passed by value as a whole struct, matching the Windows calling layout of this
  // slot.
  virtual HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) = 0;
};

// An endpoint. The string GetId returns is the id that GetDevice accepts back.
struct IMMDevice : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT* pActivationParams,
                                             void** ppInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) = 0;
};

// A fixed list: Item takes indexes from 0 up to GetCount minus one.
struct IMMDeviceCollection : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) = 0;
  virtual HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) = 0;
};

// Reached through QueryInterface on a device, and tells whether the endpoint renders or captures.
struct IMMEndpoint : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* pDataFlow) = 0;
};

// Created through CLSID_MMDeviceEnumerator. Every endpoint it hands out comes as an IMMDevice.
struct IMMDeviceEnumerator : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                                       IMMDeviceCollection** ppDevices) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) = 0;
};

// ---- the device topology API ----
typedef enum { In = 0, Out = 1 } DataFlow;
// These topology enums are separate from EDataFlow. In and Out give a connector's direction inside
// the device graph, not an endpoint's direction.
typedef enum { Connector = 0, Subunit = 1 } PartType;
typedef enum {
  Unknown_Connector = 0,
  Physical_Internal = 1,
  Physical_External = 2,
  Software_IO = 3,
  Software_Fixed = 4,
  Network = 5
} ConnectorType;

// Declared ahead because IPart returns IPartsList and IDeviceTopology before their bodies appear.
struct IDeviceTopology;
struct IPartsList;
struct IPart;
struct IConnector;
struct ISubunit;

struct IControlInterface : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* ppwstrName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIID(GUID* pIID) = 0;
};

// The context GUID is the one the caller passed to the setter, so a listener can tell its own
// changes apart from others'.
struct IControlChangeNotify : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnNotify(DWORD dwSenderProcessId, LPCGUID pguidEventContext) = 0;
};

// A node of the topology, either a connector or a subunit as GetPartType tells. Its controls are
// reached through Activate with a control IID.
struct IPart : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* ppwstrName) = 0;
  // The local id is what GetPartById and the input selector use to name a part, as opposed to its
  // position in a list.
  virtual HRESULT STDMETHODCALLTYPE GetLocalId(UINT* pnId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* ppwstrGlobalId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartType(PartType* pPartType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubType(GUID* pSubType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetControlInterface(UINT nIndex, IControlInterface** ppInterfaceDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** ppParts) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** ppParts) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** ppTopology) = 0;
  virtual HRESULT STDMETHODCALLTYPE Activate(DWORD dwClsContext, REFIID refiid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID riid, IControlChangeNotify* pNotify) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* pNotify) = 0;
};

struct IPartsList : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPart(UINT nIndex, IPart** ppPart) = 0;
};

// A connector links to a connector of another device, and GetDeviceIdConnectedTo names that
// device.
struct IConnector : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetType(ConnectorType* pType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* pFlow) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* pConnectTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsConnected(BOOL* pbConnected) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** ppConTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) = 0;
};

struct ISubunit : public IUnknown {};

// GetConnector and GetSubunit take indexes from 0, while GetPartById takes a part's local id.
struct IDeviceTopology : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnector(UINT nIndex, IConnector** ppConnector) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubunit(UINT nIndex, ISubunit** ppSubunit) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPartById(UINT nId, IPart** ppPart) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* ppwstrDeviceId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* pIPartFrom, IPart* pIPartTo, BOOL bRejectMixedPaths,
                                                  IPartsList** ppParts) = 0;
};

// Levels are in decibels, one per channel, and a channel index must be below GetChannelCount.
struct IPerChannelDbLevel : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pcChannels) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevelRange(UINT nChannel, float* pfMinLevelDB, float* pfMaxLevelDB,
                                                  float* pfStepping) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevel(UINT nChannel, float* pfLevelDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevel(UINT nChannel, float fLevelDB, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLevelUniform(float fLevelDB, LPCGUID pguidEventContext) = 0;
  // cChannels must equal the channel count, with one level per channel in aLevelsDB.
  virtual HRESULT STDMETHODCALLTYPE SetLevelAllChannels(float aLevelsDB[], ULONG cChannels,
                                                        LPCGUID pguidEventContext) = 0;
};

// Has the same slots as IPerChannelDbLevel under its own IID, so one object can answer to both.
struct IAudioVolumeLevel : public IPerChannelDbLevel {};

struct IAudioMute : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL bMuted, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMuted) = 0;
};

struct IAudioInputSelector : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* pnIdSelected) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT nIdSelect, LPCGUID pguidEventContext) = 0;
};

// ---- the endpoint volume API ----
typedef struct AUDIO_VOLUME_NOTIFICATION_DATA {
  // Echoes the context GUID given to the call that made the change.
  GUID guidEventContext;
  BOOL bMuted;
  FLOAT fMasterVolume;
  UINT nChannels;
  // Declared with one element but stands for nChannels entries, so a block for n channels needs
  // offsetof(AUDIO_VOLUME_NOTIFICATION_DATA, afChannelVolumes) + n * sizeof(FLOAT) bytes.
  FLOAT afChannelVolumes[1];
} AUDIO_VOLUME_NOTIFICATION_DATA, *PAUDIO_VOLUME_NOTIFICATION_DATA;

// Bits of the mask that QueryHardwareSupport fills: volume and mute together give 0x3.
#define ENDPOINT_HARDWARE_SUPPORT_VOLUME 0x00000001
#define ENDPOINT_HARDWARE_SUPPORT_MUTE 0x00000002
#define ENDPOINT_HARDWARE_SUPPORT_METER 0x00000004

struct IAudioEndpointVolumeCallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) = 0;
};

// Levels come in two scales: the ...Level methods take decibels and the ...LevelScalar methods
// take a value from 0.0 to 1.0.
struct IAudioEndpointVolume : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* pnChannelCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(float fLevelDB, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(float fLevel, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(float* pfLevelDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(float* pfLevel) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT nChannel, float fLevelDB, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT nChannel, float fLevel,
                                                                LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT nChannel, float* pfLevelDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT nChannel, float* pfLevel) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMute(BOOL bMute, LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMute(BOOL* pbMute) = 0;
  // pnStep is the current step and pnStepCount the number of steps, so pnStep runs from 0 to
  // pnStepCount - 1.
  virtual HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT* pnStep, UINT* pnStepCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID pguidEventContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* pdwHardwareSupportMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVolumeRange(float* pflVolumeMindB, float* pflVolumeMaxdB,
                                                   float* pflVolumeIncrementdB) = 0;
};

// ---- class and interface identifiers ----
DEFINE_GUID(CLSID_MMDeviceEnumerator, 0xBCDE0395, 0xE52F, 0x467C, 0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E);
// Each identifier must match the Windows value byte for byte, because callers pass their own
// copies to QueryInterface and CoCreateInstance.
DEFINE_GUID(IID_IMMDeviceEnumerator, 0xA95664D2, 0x9614, 0x4F35, 0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6);
DEFINE_GUID(IID_IMMDeviceCollection, 0x0BD7A1BE, 0x7A1A, 0x44DB, 0x83, 0x97, 0xCC, 0x53, 0x92, 0x38, 0x7B, 0x5E);
DEFINE_GUID(IID_IMMDevice, 0xD666063F, 0x1587, 0x4E43, 0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3F);
DEFINE_GUID(IID_IMMEndpoint, 0x1BE09788, 0x6894, 0x4089, 0x85, 0x86, 0x9A, 0x2A, 0x6C, 0x26, 0x5A, 0xC5);
DEFINE_GUID(IID_IMMNotificationClient, 0x7991EEC9, 0x7E89, 0x4D85, 0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0);
DEFINE_GUID(IID_IPropertyStore, 0x886D8EEB, 0x8CF2, 0x4446, 0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99);
DEFINE_GUID(IID_IDeviceTopology, 0x2A07407E, 0x6497, 0x4A18, 0x97, 0x87, 0x32, 0xF7, 0x9B, 0xD0, 0xD9, 0x8F);
DEFINE_GUID(IID_IConnector, 0x9C2C4058, 0x23F5, 0x41DE, 0x87, 0x7A, 0xDF, 0x3A, 0xF2, 0x36, 0xA0, 0x9E);
DEFINE_GUID(IID_IPart, 0xAE2DE0E4, 0x5BCA, 0x4F2D, 0xAA, 0x46, 0x5D, 0x13, 0xF8, 0xFD, 0xB3, 0xA9);
DEFINE_GUID(IID_IPartsList, 0x6DAA848C, 0x5EB0, 0x45CC, 0xAE, 0xA5, 0x99, 0x8A, 0x2C, 0xDA, 0x1F, 0xFB);
DEFINE_GUID(IID_IPerChannelDbLevel, 0xC2F8E001, 0xF205, 0x4BC9, 0x99, 0xBC, 0xC1, 0x3B, 0x1E, 0x04, 0x8C, 0xCB);
DEFINE_GUID(IID_IAudioVolumeLevel, 0x7FB7B48F, 0x531D, 0x44A2, 0xBC, 0xB3, 0x5A, 0xD5, 0xA1, 0x34, 0xB3, 0xDC);
DEFINE_GUID(IID_IAudioMute, 0xDF45AEEA, 0xB74A, 0x4B6B, 0xAF, 0xAD, 0x23, 0x66, 0xB6, 0xAA, 0x01, 0x2E);
DEFINE_GUID(IID_IAudioInputSelector, 0x4F03DC02, 0x5E6E, 0x4653, 0x8F, 0x72, 0xA0, 0x30, 0xC1, 0x23, 0xD5, 0x98);
DEFINE_GUID(IID_IAudioEndpointVolume, 0x5CDF2C82, 0x841E, 0x4546, 0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A);
DEFINE_GUID(IID_IAudioEndpointVolumeCallback, 0x657804FA, 0xD6AD, 0x4496, 0x8A, 0x60, 0x35, 0x27, 0x52, 0xAF, 0x4F,
            0x89);

// ---- property keys ----
#define DEFINE_PROPERTYKEY(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8, pid) \
  inline constexpr PROPERTYKEY name = {{l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}, pid}
// Each key is an inline constexpr variable, so every file that includes this header names the same
// object without a separate definition.
DEFINE_PROPERTYKEY(PKEY_Device_FriendlyName, 0xA45C254E, 0xDF1C, 0x4EFD, 0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50,
                   0xE0, 14);
DEFINE_PROPERTYKEY(PKEY_Device_DeviceDesc, 0xA45C254E, 0xDF1C, 0x4EFD, 0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0,
                   2);
// PhysicalSpeakers and FullRangeSpeakers share one fmtid and differ only by pid, 3 against 6.
DEFINE_PROPERTYKEY(PKEY_AudioEndpoint_PhysicalSpeakers, 0x1DA5D803, 0xD492, 0x4EDD, 0x8C, 0x23, 0xE0, 0xC0, 0xFF,
                   0xEE, 0x7F, 0x0E, 3);
DEFINE_PROPERTYKEY(PKEY_AudioEndpoint_FullRangeSpeakers, 0x1DA5D803, 0xD492, 0x4EDD, 0x8C, 0x23, 0xE0, 0xC0, 0xFF,
                   0xEE, 0x7F, 0x0E, 6);
DEFINE_PROPERTYKEY(PKEY_AudioEngine_DeviceFormat, 0xF19F064D, 0x082C, 0x4E27, 0xBC, 0x73, 0x68, 0x82, 0xA1, 0xBB,
                   0x8E, 0x4C, 0);
DEFINE_PROPERTYKEY(PKEY_AudioEngine_OEMFormat, 0xE4870E26, 0x3CC5, 0x4CD2, 0xBA, 0x46, 0xCA, 0x0A, 0x9A, 0x70, 0xED,
                   0x04, 3);
