# The VST3 SDK's hosting classes that our test hosts build on (KELTO_SDK names the SDK's folder),
# with the module loader of the system being built for: the Linux tree's bundle tests and the
# Windows tree's.
if(WIN32)
    set(kelto_module_loader module_win32.cpp)
else()
    set(kelto_module_loader module_linux.cpp)
endif()
set(KELTO_SDK_SOURCES
    ${KELTO_SDK}/pluginterfaces/base/conststringtable.cpp
    ${KELTO_SDK}/pluginterfaces/base/coreiids.cpp
    ${KELTO_SDK}/pluginterfaces/base/funknown.cpp
    ${KELTO_SDK}/pluginterfaces/base/ustring.cpp
    ${KELTO_SDK}/public.sdk/source/common/commoniids.cpp
    ${KELTO_SDK}/public.sdk/source/common/memorystream.cpp
    ${KELTO_SDK}/public.sdk/source/vst/vstinitiids.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/connectionproxy.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/eventlist.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/hostclasses.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/module.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/${kelto_module_loader}
    ${KELTO_SDK}/public.sdk/source/vst/hosting/parameterchanges.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp
    ${KELTO_SDK}/public.sdk/source/vst/hosting/processdata.cpp
    ${KELTO_SDK}/public.sdk/source/vst/utility/stringconvert.cpp)
