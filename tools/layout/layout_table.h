// The structures, GUIDs and values whose layout the Linux declarations must share with
// the Windows SDK. Each area of the platform adds its own lines here.
#pragma once

// Each entry expands through T32_SIZE, T32_FIELD, T32_GUID or T32_VALUE, which layout.cpp defines
// before main expands T32_LAYOUT_TABLE, so this header cannot be expanded anywhere those four are
// missing. Each entry prints one line, and the entry's text is stringified into that line, so the
// order of entries fixes the order of lines the two builds compare. T32_VALUE widens through long
// long first, so a negative value prints sign-extended to 64 bits; the builds must agree in
// signedness as well as bits. Handles such as HKEY_LOCAL_MACHINE are cast to ULONG_PTR because
// T32_VALUE needs an integer. Only the listed fields have their offsets checked; any other field
// shows up only through its structure's size.
#define T32_LAYOUT_BASE                                  \
  T32_SIZE(GUID);                                        \
  T32_SIZE(LARGE_INTEGER);                               \
  T32_SIZE(FILETIME);                                    \
  T32_SIZE(SECURITY_ATTRIBUTES);                         \
  T32_FIELD(SECURITY_ATTRIBUTES, lpSecurityDescriptor);  \
  T32_FIELD(SECURITY_ATTRIBUTES, bInheritHandle);        \
  T32_SIZE(OVERLAPPED);                                  \
  T32_FIELD(OVERLAPPED, InternalHigh);                   \
  T32_FIELD(OVERLAPPED, Offset);                         \
  T32_FIELD(OVERLAPPED, OffsetHigh);                     \
  T32_FIELD(OVERLAPPED, hEvent);                         \
  T32_SIZE(SYSTEM_INFO);                                 \
  T32_FIELD(SYSTEM_INFO, dwPageSize);                    \
  T32_FIELD(SYSTEM_INFO, dwActiveProcessorMask);         \
  T32_FIELD(SYSTEM_INFO, dwNumberOfProcessors);          \
  T32_FIELD(SYSTEM_INFO, wProcessorRevision);            \
  T32_SIZE(t32::StatusBlock);                            \
  T32_FIELD(t32::StatusBlock, OwnerClsid);               \
  T32_FIELD(t32::StatusBlock, DeviceName);               \
  T32_FIELD(t32::StatusBlock, ResetRequest);             \
  T32_GUID(IID_IUnknown);                                \
  T32_GUID(IID_IClassFactory);                           \
  T32_VALUE(E_FAIL);                                     \
  T32_VALUE(E_OUTOFMEMORY);                              \
  T32_VALUE(E_INVALIDARG);                               \
  T32_VALUE(E_NOINTERFACE);                              \
  T32_VALUE(CO_E_CLASSSTRING);                           \
  T32_VALUE(HRESULT_FROM_WIN32(ERROR_MORE_DATA));        \
  T32_VALUE(ERROR_IO_PENDING);                           \
  T32_VALUE(ERROR_INSUFFICIENT_BUFFER);                  \
  T32_VALUE(ERROR_NO_MORE_ITEMS);                        \
  T32_VALUE(WAIT_FAILED);                                \
  T32_VALUE(WAIT_TIMEOUT);                               \
  T32_VALUE(STILL_ACTIVE);                               \
  T32_VALUE(FILE_MAP_ALL_ACCESS);                        \
  T32_VALUE(FILE_FLAG_OVERLAPPED);                       \
  T32_VALUE(THREAD_PRIORITY_TIME_CRITICAL);              \
  T32_VALUE(KEY_ALL_ACCESS);                             \
  T32_VALUE((ULONG_PTR)HKEY_LOCAL_MACHINE);              \
  T32_VALUE((ULONG_PTR)HKEY_CURRENT_USER);               \
  T32_VALUE((ULONG_PTR)HKEY_CLASSES_ROOT);

// Kernel streaming, wave formats and SetupAPI. (KSPROPSETID_Topology is left out: the
// MinGW-w64 import library gives that symbol a wrong value, so the KS layer spells it out.)
#define T32_LAYOUT_KS                                         \
  T32_SIZE(KSPROPERTY);                                       \
  T32_SIZE(KSP_PIN);                                          \
  T32_FIELD(KSP_PIN, PinId);                                  \
  T32_SIZE(KSMULTIPLE_ITEM);                                  \
  T32_SIZE(KSPIN_CINSTANCES);                                 \
  T32_SIZE(KSPIN_CONNECT);                                    \
  T32_FIELD(KSPIN_CONNECT, PinId);                            \
  T32_FIELD(KSPIN_CONNECT, PinToHandle);                      \
  T32_FIELD(KSPIN_CONNECT, Priority);                         \
  T32_SIZE(KSDATAFORMAT);                                     \
  T32_FIELD(KSDATAFORMAT, SubFormat);                         \
  T32_SIZE(KSDATARANGE_AUDIO);                                \
  T32_FIELD(KSDATARANGE_AUDIO, MaximumSampleFrequency);       \
  T32_SIZE(KSSTREAM_HEADER);                                  \
  T32_FIELD(KSSTREAM_HEADER, FrameExtent);                    \
  T32_FIELD(KSSTREAM_HEADER, Data);                           \
  T32_FIELD(KSSTREAM_HEADER, OptionsFlags);                   \
  T32_SIZE(WAVEFORMATEX);                                     \
  T32_SIZE(WAVEFORMATEXTENSIBLE);                             \
  T32_FIELD(WAVEFORMATEXTENSIBLE, SubFormat);                 \
  T32_SIZE(SP_DEVICE_INTERFACE_DATA);                         \
  T32_SIZE(SP_DEVINFO_DATA);                                  \
  T32_SIZE(SP_DEVICE_INTERFACE_DETAIL_DATA_A);                \
  T32_FIELD(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);   \
  T32_GUID(KSPROPSETID_Pin);                                  \
  T32_GUID(KSPROPSETID_Connection);                           \
  T32_GUID(KSINTERFACESETID_Standard);                        \
  T32_GUID(KSMEDIUMSETID_Standard);                           \
  T32_GUID(KSCATEGORY_AUDIO);                                 \
  T32_GUID(KSCATEGORY_RENDER);                                \
  T32_GUID(KSCATEGORY_CAPTURE);                               \
  T32_GUID(KSDATAFORMAT_TYPE_AUDIO);                          \
  T32_GUID(KSDATAFORMAT_SUBTYPE_PCM);                         \
  T32_GUID(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);                  \
  T32_GUID(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);              \
  T32_GUID(KSNODETYPE_SPEAKER);                               \
  T32_GUID(KSNODETYPE_VOLUME);                                \
  T32_VALUE(IOCTL_KS_PROPERTY);                               \
  T32_VALUE(IOCTL_KS_WRITE_STREAM);                           \
  T32_VALUE(IOCTL_KS_READ_STREAM);                            \
  T32_VALUE(IOCTL_KS_RESET_STATE);                            \
  T32_VALUE(KSPROPERTY_PIN_NAME);                             \
  T32_VALUE(KSPROPERTY_TOPOLOGY_NODES);                       \
  T32_VALUE(KSPRIORITY_NORMAL);                               \
  T32_VALUE(SPDRP_FRIENDLYNAME);                              \
  T32_VALUE(DIGCF_DEVICEINTERFACE);                           \
  T32_VALUE(SPINT_REMOVED);

// Program starts and windows.
#define T32_LAYOUT_SHELL                            \
  T32_SIZE(SHELLEXECUTEINFOA);                      \
  T32_FIELD(SHELLEXECUTEINFOA, lpVerb);             \
  T32_FIELD(SHELLEXECUTEINFOA, nShow);              \
  T32_FIELD(SHELLEXECUTEINFOA, hInstApp);           \
  T32_FIELD(SHELLEXECUTEINFOA, dwHotKey);           \
  T32_FIELD(SHELLEXECUTEINFOA, hProcess);           \
  T32_VALUE(SEE_MASK_NOCLOSEPROCESS);               \
  T32_VALUE(SEE_MASK_FLAG_NO_UI);                   \
  T32_VALUE(SE_ERR_FNF);                            \
  T32_VALUE(SE_ERR_NOASSOC);                        \
  T32_VALUE(SW_SHOWNORMAL);                         \
  T32_VALUE(ERROR_NO_ASSOCIATION);                  \
  T32_VALUE(ERROR_CANNOT_FIND_WND_CLASS);

// The HID class library.
#define T32_LAYOUT_HID                                 \
  T32_SIZE(HIDD_ATTRIBUTES);                           \
  T32_FIELD(HIDD_ATTRIBUTES, VendorID);                \
  T32_FIELD(HIDD_ATTRIBUTES, ProductID);               \
  T32_FIELD(HIDD_ATTRIBUTES, VersionNumber);           \
  T32_SIZE(HIDP_CAPS);                                 \
  T32_FIELD(HIDP_CAPS, InputReportByteLength);         \
  T32_FIELD(HIDP_CAPS, OutputReportByteLength);        \
  T32_FIELD(HIDP_CAPS, NumberLinkCollectionNodes);     \
  T32_FIELD(HIDP_CAPS, NumberFeatureDataIndices);      \
  T32_VALUE(HIDP_STATUS_SUCCESS);                      \
  T32_VALUE(HIDP_STATUS_INVALID_PREPARSED_DATA);

// What the co-installer uses: device enumeration and removal, INF files, file queues,
// the INF store, the configuration manager, tokens and shutdown.
#define T32_LAYOUT_SETUP                            \
  T32_SIZE(FILEPATHS_A);                            \
  T32_FIELD(FILEPATHS_A, Source);                   \
  T32_FIELD(FILEPATHS_A, Win32Error);               \
  T32_FIELD(FILEPATHS_A, Flags);                    \
  T32_SIZE(LUID);                                   \
  T32_SIZE(TOKEN_PRIVILEGES);                       \
  T32_FIELD(TOKEN_PRIVILEGES, Privileges);          \
  T32_VALUE(DIGCF_ALLCLASSES);                      \
  T32_VALUE(DIGCF_PRESENT);                         \
  T32_VALUE(SPDRP_HARDWAREID);                      \
  T32_VALUE(SPDRP_DRIVER);                          \
  T32_VALUE(DIF_REMOVE);                            \
  T32_VALUE(INF_STYLE_WIN4);                        \
  T32_VALUE(SP_COPY_FORCE_NEWER);                   \
  T32_VALUE(SPOST_PATH);                            \
  T32_VALUE(SUOI_FORCEDELETE);                      \
  T32_VALUE(SPFILENOTIFY_STARTCOPY);                \
  T32_VALUE(SPFILENOTIFY_COPYERROR);                \
  T32_VALUE(FILEOP_SKIP);                           \
  T32_VALUE(ERROR_SECTION_NOT_FOUND);               \
  T32_VALUE(ERROR_WRONG_INF_STYLE);                 \
  T32_VALUE(ERROR_NO_SUCH_DEVINST);                 \
  T32_VALUE(ERROR_NOT_AN_INSTALLED_OEM_INF);        \
  T32_VALUE(ERROR_INF_IN_USE_BY_DEVICES);           \
  T32_VALUE(CM_LOCATE_DEVNODE_NORMAL);              \
  T32_VALUE(CR_NO_SUCH_DEVNODE);                    \
  T32_VALUE(TOKEN_ADJUST_PRIVILEGES);               \
  T32_VALUE(SE_PRIVILEGE_ENABLED);                  \
  T32_VALUE(ERROR_NOT_ALL_ASSIGNED);                \
  T32_VALUE(ERROR_PRIVILEGE_NOT_HELD);

// The window manager, common controls, the tray and device notifications.
#define T32_LAYOUT_UI                                      \
  T32_SIZE(MSG);                                           \
  T32_FIELD(MSG, lParam);                                  \
  T32_FIELD(MSG, pt);                                      \
  T32_SIZE(WNDCLASSEXA);                                   \
  T32_FIELD(WNDCLASSEXA, lpszClassName);                   \
  T32_SIZE(CREATESTRUCTA);                                 \
  T32_FIELD(CREATESTRUCTA, style);                         \
  T32_FIELD(CREATESTRUCTA, dwExStyle);                     \
  T32_SIZE(NMHDR);                                         \
  T32_FIELD(NMHDR, code);                                  \
  T32_SIZE(DLGTEMPLATE);                                   \
  T32_FIELD(DLGTEMPLATE, cdit);                            \
  T32_FIELD(DLGTEMPLATE, cy);                              \
  T32_SIZE(DLGITEMTEMPLATE);                               \
  T32_FIELD(DLGITEMTEMPLATE, id);                          \
  T32_SIZE(TCITEMA);                                       \
  T32_FIELD(TCITEMA, pszText);                             \
  T32_FIELD(TCITEMA, lParam);                              \
  T32_SIZE(INITCOMMONCONTROLSEX);                          \
  T32_SIZE(NOTIFYICONDATAA);                               \
  T32_FIELD(NOTIFYICONDATAA, hIcon);                       \
  T32_FIELD(NOTIFYICONDATAA, szTip);                       \
  T32_FIELD(NOTIFYICONDATAA, uVersion);                    \
  T32_FIELD(NOTIFYICONDATAA, guidItem);                    \
  T32_VALUE(NOTIFYICONDATAA_V1_SIZE);                      \
  T32_VALUE(NOTIFYICONDATAA_V2_SIZE);                      \
  T32_VALUE(NOTIFYICONDATAA_V3_SIZE);                      \
  T32_SIZE(DLLVERSIONINFO);                                \
  T32_SIZE(DEV_BROADCAST_HDR);                             \
  T32_SIZE(DEV_BROADCAST_DEVICEINTERFACE_A);               \
  T32_FIELD(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid); \
  T32_FIELD(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);   \
  T32_VALUE(DBT_DEVICEARRIVAL);                            \
  T32_VALUE(DBT_DEVICEREMOVECOMPLETE);                     \
  T32_VALUE(DWLP_MSGRESULT);                               \
  T32_VALUE(DWLP_DLGPROC);                                 \
  T32_VALUE(DWLP_USER);                                    \
  T32_VALUE(GWLP_WNDPROC);                                 \
  T32_VALUE(GWLP_USERDATA);                                \
  T32_VALUE(WM_DEVICECHANGE);                              \
  T32_VALUE(WM_NOTIFY);                                    \
  T32_VALUE(WM_INITDIALOG);                                \
  T32_VALUE(WM_SYSCOMMAND);                                \
  T32_VALUE(SC_MINIMIZE);                                  \
  T32_VALUE(BM_CLICK);                                     \
  T32_VALUE(BS_AUTORADIOBUTTON);                           \
  T32_VALUE(BS_PUSHLIKE);                                  \
  T32_VALUE(CB_INSERTSTRING);                              \
  T32_VALUE(CB_SETCURSEL);                                 \
  T32_VALUE(CBN_SELCHANGE);                                \
  T32_VALUE(TBM_SETRANGE);                                 \
  T32_VALUE(TBM_GETPOS);                                   \
  T32_VALUE(TBS_VERT);                                     \
  T32_VALUE(TB_ENDTRACK);                                  \
  T32_VALUE(TCM_INSERTITEMA);                              \
  T32_VALUE(TCM_SETCURFOCUS);                              \
  T32_VALUE(TCN_SELCHANGE);                                \
  T32_VALUE(TCS_VERTICAL);                                 \
  T32_VALUE(IPM_GETADDRESS);                               \
  T32_VALUE(ICC_WIN95_CLASSES);                            \
  T32_VALUE(NIF_TIP);                                      \
  T32_VALUE(NIM_DELETE);                                   \
  T32_VALUE(MB_YESNO | MB_ICONQUESTION);                   \
  T32_VALUE(TPM_BOTTOMALIGN);                              \
  T32_VALUE(MF_BYPOSITION);                                \
  T32_VALUE(DS_SHELLFONT);                                 \
  T32_VALUE(WS_EX_APPWINDOW);                              \
  T32_VALUE(ERROR_RESOURCE_NAME_NOT_FOUND);                \
  T32_VALUE(ERROR_MESSAGE_SYNC_ONLY);

// Core Audio: the device enumerator, property values, topology and endpoint volume; the
// version and processor information that classifies the system; critical sections.
#define T32_LAYOUT_COREAUDIO                                          \
  T32_SIZE(PROPERTYKEY);                                              \
  T32_FIELD(PROPERTYKEY, pid);                                        \
  T32_SIZE(PROPVARIANT);                                              \
  T32_FIELD(PROPVARIANT, ulVal);                                      \
  T32_FIELD(PROPVARIANT, pwszVal);                                    \
  T32_FIELD(PROPVARIANT, blob);                                       \
  T32_SIZE(BLOB);                                                     \
  T32_FIELD(BLOB, pBlobData);                                         \
  T32_SIZE(AUDIO_VOLUME_NOTIFICATION_DATA);                           \
  T32_FIELD(AUDIO_VOLUME_NOTIFICATION_DATA, bMuted);                  \
  T32_FIELD(AUDIO_VOLUME_NOTIFICATION_DATA, fMasterVolume);           \
  T32_FIELD(AUDIO_VOLUME_NOTIFICATION_DATA, nChannels);               \
  T32_FIELD(AUDIO_VOLUME_NOTIFICATION_DATA, afChannelVolumes);        \
  T32_SIZE(OSVERSIONINFOA);                                           \
  T32_SIZE(OSVERSIONINFOEXA);                                         \
  T32_FIELD(OSVERSIONINFOEXA, szCSDVersion);                          \
  T32_FIELD(OSVERSIONINFOEXA, wServicePackMajor);                     \
  T32_FIELD(OSVERSIONINFOEXA, wProductType);                          \
  T32_SIZE(CRITICAL_SECTION);                                         \
  T32_GUID(CLSID_MMDeviceEnumerator);                                 \
  T32_GUID(IID_IMMDeviceEnumerator);                                  \
  T32_GUID(IID_IMMDeviceCollection);                                  \
  T32_GUID(IID_IMMDevice);                                            \
  T32_GUID(IID_IMMEndpoint);                                          \
  T32_GUID(IID_IMMNotificationClient);                                \
  T32_GUID(IID_IPropertyStore);                                       \
  T32_GUID(IID_IDeviceTopology);                                      \
  T32_GUID(IID_IConnector);                                           \
  T32_GUID(IID_IPart);                                                \
  T32_GUID(IID_IPartsList);                                           \
  T32_GUID(IID_IPerChannelDbLevel);                                   \
  T32_GUID(IID_IAudioVolumeLevel);                                    \
  T32_GUID(IID_IAudioMute);                                           \
  T32_GUID(IID_IAudioInputSelector);                                  \
  T32_GUID(IID_IAudioEndpointVolume);                                 \
  T32_GUID(IID_IAudioEndpointVolumeCallback);                         \
  T32_GUID(PKEY_Device_FriendlyName.fmtid);                           \
  T32_VALUE(PKEY_Device_FriendlyName.pid);                            \
  T32_VALUE(PKEY_Device_DeviceDesc.pid);                              \
  T32_GUID(PKEY_AudioEndpoint_PhysicalSpeakers.fmtid);                \
  T32_VALUE(PKEY_AudioEndpoint_FullRangeSpeakers.pid);                \
  T32_GUID(PKEY_AudioEngine_DeviceFormat.fmtid);                      \
  T32_VALUE(PKEY_AudioEngine_DeviceFormat.pid);                       \
  T32_GUID(PKEY_AudioEngine_OEMFormat.fmtid);                         \
  T32_GUID(KSNODETYPE_MUTE);                                          \
  T32_GUID(KSNODETYPE_MUX);                                           \
  T32_GUID(KSNODETYPE_LINE_CONNECTOR);                                \
  T32_GUID(KSNODETYPE_SPDIF_INTERFACE);                               \
  T32_VALUE(AUDCLNT_E_WRONG_ENDPOINT_TYPE);                           \
  T32_VALUE(AUDCLNT_E_DEVICE_INVALIDATED);                            \
  T32_VALUE(DEVICE_STATE_ACTIVE);                                     \
  T32_VALUE(DEVICE_STATE_NOTPRESENT);                                 \
  T32_VALUE(DEVICE_STATE_UNPLUGGED);                                  \
  T32_VALUE(DEVICE_STATEMASK_ALL);                                    \
  T32_VALUE(STGM_READWRITE);                                          \
  T32_VALUE(VT_UI4);                                                  \
  T32_VALUE(VT_LPWSTR);                                               \
  T32_VALUE(VT_BLOB);                                                 \
  T32_VALUE(eCapture);                                                \
  T32_VALUE(Out);                                                     \
  T32_VALUE(Subunit);                                                 \
  T32_VALUE(ENDPOINT_HARDWARE_SUPPORT_MUTE);                          \
  T32_VALUE(VER_PLATFORM_WIN32_NT);                                   \
  T32_VALUE(VER_NT_WORKSTATION);                                      \
  T32_VALUE(VER_NT_SERVER);                                           \
  T32_VALUE(PROCESSOR_ARCHITECTURE_IA64);                             \
  T32_VALUE(WM_APP);

// The sections print in the order listed here, not the order they are defined, so T32_LAYOUT_SETUP
// comes out last. A section defined above but left out of this list prints nothing. Each section's
// last entry ends with a semicolon and no backslash, so placing the sections side by side gives
// one statement sequence inside main.
#define T32_LAYOUT_TABLE T32_LAYOUT_BASE T32_LAYOUT_KS T32_LAYOUT_SHELL T32_LAYOUT_HID T32_LAYOUT_UI T32_LAYOUT_COREAUDIO T32_LAYOUT_SETUP
