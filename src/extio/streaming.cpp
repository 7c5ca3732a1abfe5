// Reception entry points; the work is in the stream subsystem.
#include "stream/streaming.h"
#include "extio_api.h"
#include "guard.h"

extern "C" {

int EXTIO_CALL StartHW64(int64_t freq_hz) {
  return extio::guard(-1, [&] { return stream::startStream(freq_hz); });
}

int EXTIO_CALL StartHW(int32_t freq_hz) {
  return StartHW64(static_cast<int64_t>(static_cast<uint32_t>(freq_hz)));
}

void EXTIO_CALL StopHW() { extio::guard(stream::stopStream); }

}  // extern "C"
