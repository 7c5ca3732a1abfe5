// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The libusb-1.0 functions the RTL-SDR driver calls, and the few around them
// a program expects (synchronous bulk reads, the event variants, error
// names), on the emulated bus. Declarations come from libusb's own header,
// so the calling convention is libusb's on every platform (WINAPI on
// Windows). Functions that only tune the real library (options, debug
// levels, hot-plug) are left out.
#include <libusb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "bus.h"

using brastovina::usbsim::Bus;
using brastovina::usbsim::Clock;

namespace {

// Bus::instance() is looked up on each call, so all the functions below act on the one bus of the
// process; nothing is cached here.
Bus& bus() { return Bus::instance(); }

// A null context stands for the default one, as in libusb. The false asks for it without creating
// it, so the result can be null and callers have to check it or pass it on knowingly.
libusb_context* contextOrDefault(libusb_context* context) {
  return context ? context : bus().defaultContext(false);
}

// A null timeval becomes nullopt, which handleEvents takes as waiting without limit; {0, 0}
// becomes a zero duration, which only polls. For example {0, 50000} gives 50 ms.
std::optional<Clock::duration> duration(const timeval* tv) {
  if (!tv) return std::nullopt;
  return std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
}

// Completion callback of libusb_bulk_transfer: user_data points at the `done` flag on that
// function's stack, so the flag has to live until the transfer has ended.
void LIBUSB_CALL markDone(libusb_transfer* transfer) {
  *static_cast<int*>(transfer->user_data) = 1;
}

struct ErrorText {
  int code;
  const char* name;
  const char* text;
};
// Searched by code, not indexed: the codes are negative and have a gap before LIBUSB_ERROR_OTHER
// (-99). A code added here is known to both libusb_error_name and libusb_strerror.
constexpr ErrorText kErrors[] = {
    {LIBUSB_SUCCESS, "LIBUSB_SUCCESS", "Success"},
    {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO", "Input/Output Error"},
    {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter"},
    {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)"},
    {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE",
     "No such device (it may have been disconnected)"},
    {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND", "Entity not found"},
    {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY", "Resource busy"},
    {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
    {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW", "Overflow"},
    {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE", "Pipe error"},
    {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED",
     "System call interrupted (perhaps due to signal)"},
    {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM", "Insufficient memory"},
    {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform"},
    {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER", "Other error"},
};

}  // namespace

extern "C" {

// With a null argument the program uses the shared default context, created on demand and counted
// per call, so each such call needs its own libusb_exit(nullptr). Otherwise the caller owns a
// separate context with its own list of ended transfers.
USBSIM_API int LIBUSB_CALL libusb_init(libusb_context** context) {
  if (context) {
    *context = bus().newContext();
  } else {
    bus().defaultContext(true);
  }
  return 0;
}

// Does nothing for a null context when no default one exists.
USBSIM_API void LIBUSB_CALL libusb_exit(libusb_context* context) {
  if (libusb_context* c = contextOrDefault(context)) bus().releaseContext(c);
}

USBSIM_API ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context,
                                                      libusb_device*** list) {
  if (!list) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().listDevices(contextOrDefault(context), list);
}

// The list ends with a null pointer, which is what stops the loop. With unref_devices set, each
// device loses the reference the list held; a device needed later must be opened or referenced
// first.
USBSIM_API void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
  if (!list) return;
  if (unref_devices) {
    for (libusb_device** device = list; *device; ++device) bus().unreference(*device);
  }
  // Pairs with the allocation in Bus::listDevices, which therefore has to come from malloc or a
  // relative, not from new[].
  std::free(list);
}

USBSIM_API libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
  if (device) bus().reference(device);
  return device;
}

USBSIM_API void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
  if (device) bus().unreference(device);
}

USBSIM_API int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                                        libusb_device_descriptor* descriptor) {
  if (!device || !descriptor) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().deviceDescriptor(device, descriptor);
}

USBSIM_API uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) { return 1; }

// Bus number 1 is the same for all devices, so the address alone tells them apart: dongle 0 has
// address 2, dongle 1 has 3. Zero is returned for a null device only as long as the sum fits in
// eight bits.
USBSIM_API uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
  return device ? static_cast<uint8_t>(device->dongle + 2) : 0;
}

USBSIM_API int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
  if (!device || !handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().open(device, handle);
}

USBSIM_API void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
  if (handle) bus().close(handle);
}

// Hands out the handle's own pointer without adding a reference, as libusb does; a caller that
// keeps it beyond libusb_close needs libusb_ref_device.
USBSIM_API libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
  return handle ? handle->device : nullptr;
}

USBSIM_API int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle,
                                                  int interface_number) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().claim(handle, interface_number);
}

USBSIM_API int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle,
                                                    int interface_number) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().release(handle, interface_number);
}

// No kernel driver ever holds an emulated dongle.
USBSIM_API int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* handle, int) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().present(handle) ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

// LIBUSB_ERROR_NOT_FOUND is libusb's answer when no kernel driver was attached, so drivers can
// tell it from a real failure; an unplugged dongle gives LIBUSB_ERROR_NO_DEVICE.
USBSIM_API int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().present(handle) ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_NO_DEVICE;
}

USBSIM_API int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle* handle, int) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().present(handle) ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_NO_DEVICE;
}

// Only presence is checked. A dongle that is gone gives LIBUSB_ERROR_NOT_FOUND here, unlike in the
// functions around it: for a reset, that is libusb's code for a handle that must be closed and the
// device found again.
USBSIM_API int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().present(handle) ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

USBSIM_API int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle,
                                                              uint8_t index, unsigned char* data,
                                                              int length) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().stringDescriptor(handle, index, data, length);
}

// Returns the bytes moved or a negative libusb error. The timeout is ignored, since the registers
// answer within the call.
USBSIM_API int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle,
                                                   uint8_t request_type, uint8_t request,
                                                   uint16_t value, uint16_t index,
                                                   unsigned char* data, uint16_t length,
                                                   unsigned int) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().control(handle, request_type, request, value, index, data, length);
}

// Zero-copy buffers are a Linux usbfs feature the emulated bus does not
// have; the driver falls back to its own buffers.
USBSIM_API unsigned char* LIBUSB_CALL libusb_dev_mem_alloc(libusb_device_handle*, size_t) {
  return nullptr;
}

// Never has anything to release, because libusb_dev_mem_alloc above always returns null.
USBSIM_API int LIBUSB_CALL libusb_dev_mem_free(libusb_device_handle*, unsigned char*, size_t) {
  return LIBUSB_ERROR_NOT_SUPPORTED;
}

USBSIM_API libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int iso_packets) {
  return bus().allocateTransfer(iso_packets);
}

USBSIM_API void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
  bus().freeTransfer(transfer);
}

USBSIM_API int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
  return bus().submit(transfer);
}

// Success means only that the cancel was accepted: the callback still comes, with
// LIBUSB_TRANSFER_CANCELLED, from a later event call. Until then the transfer and its buffer must
// stay alive.
USBSIM_API int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
  return bus().cancel(transfer);
}

// The other event functions all end up here. A null tv waits without limit, and a null `completed`
// means there is no flag to look at.
USBSIM_API int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context,
                                                                  struct timeval* tv,
                                                                  int* completed) {
  libusb_context* c = contextOrDefault(context);
  if (!c) return LIBUSB_ERROR_INVALID_PARAM;
  return bus().handleEvents(c, duration(tv), completed);
}

USBSIM_API int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* context,
                                                        struct timeval* tv) {
  return libusb_handle_events_timeout_completed(context, tv, nullptr);
}

// Without a timeout argument libusb waits up to 60 s per call.
USBSIM_API int LIBUSB_CALL libusb_handle_events_completed(libusb_context* context, int* completed) {
  // The flag in `completed` is read on entry only, so a caller waiting for it has to call again in
  // a loop, as libusb_bulk_transfer does.
  timeval tv{60, 0};
  return libusb_handle_events_timeout_completed(context, &tv, completed);
}

USBSIM_API int LIBUSB_CALL libusb_handle_events(libusb_context* context) {
  return libusb_handle_events_completed(context, nullptr);
}

// Synchronous read built from the asynchronous calls: it submits one transfer and handles events
// on this thread until markDone has run. Those events belong to the whole context, so callbacks of
// other transfers in it can run inside this call too.
USBSIM_API int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle,
                                                unsigned char endpoint, unsigned char* data,
                                                int length, int* transferred,
                                                unsigned int timeout) {
  if (!handle) return LIBUSB_ERROR_INVALID_PARAM;
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (!transfer) return LIBUSB_ERROR_NO_MEM;
  int done = 0;
  libusb_fill_bulk_transfer(transfer, handle, endpoint, data, length, markDone, &done, timeout);
  int result = libusb_submit_transfer(transfer);
  // A refused submit leaves no callback to wait for: the transfer is freed at once and
  // *transferred stays as the caller set it.
  if (result < 0) {
    libusb_free_transfer(transfer);
    return result;
  }
  while (!done) {
    // Uses the context the device was listed in, because ended transfers are queued per context. A
    // call that merely reaches its 60 s returns 0, and the loop goes round again.
    result = libusb_handle_events_completed(handle->device->context, &done);
    if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED) break;
  }
  // Set for failed transfers as well, so a caller can see how much arrived before a timeout.
  if (transferred) *transferred = transfer->actual_length;
  // A transfer's status and libusb's return codes are separate enumerations, so each status is
  // translated; LIBUSB_TRANSFER_ERROR and LIBUSB_TRANSFER_CANCELLED both become LIBUSB_ERROR_IO.
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED: result = 0; break;
    case LIBUSB_TRANSFER_TIMED_OUT: result = LIBUSB_ERROR_TIMEOUT; break;
    case LIBUSB_TRANSFER_STALL: result = LIBUSB_ERROR_PIPE; break;
    case LIBUSB_TRANSFER_OVERFLOW: result = LIBUSB_ERROR_OVERFLOW; break;
    case LIBUSB_TRANSFER_NO_DEVICE: result = LIBUSB_ERROR_NO_DEVICE; break;
    default: result = LIBUSB_ERROR_IO; break;
  }
  libusb_free_transfer(transfer);
  return result;
}

USBSIM_API const char* LIBUSB_CALL libusb_error_name(int code) {
  for (const ErrorText& error : kErrors) {
    if (error.code == code) return error.name;
  }
  return "**UNKNOWN**";
}

USBSIM_API const char* LIBUSB_CALL libusb_strerror(int code) {
  for (const ErrorText& error : kErrors) {
    if (error.code == code) return error.text;
  }
  return "Unknown error";
}

// Parses first and applies second: diagnostics are printed even when the bus then refuses the
// configuration because a handle is open. The lookup that returns null for every name keeps
// environment variables out, so a test sees only its own text.
USBSIM_API int usbsim_configure(const char* text) {
  std::ostringstream diagnostics;
  brastovina::usbsim::UsbConfig config = brastovina::usbsim::parseUsbConfig(
      text ? text : "", [](const char*) -> const char* { return nullptr; }, diagnostics);
  std::fputs(diagnostics.str().c_str(), stderr);
  return bus().configure(config) ? 0 : -1;
}

USBSIM_API void usbsim_get_counters(uint32_t index, usbsim_counters* counters) {
  if (counters) *counters = bus().counters(index);
}

}  // extern "C"
