# Read by rtl-sdr's build right after its project(): mingw would name the
# library librtlsdr.dll, but programs on Windows (the plug-in among them)
# load rtlsdr.dll.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
