/*
 * Keeps one lazily opened VAAPI device behind a mutex and hands out counted references to it. The
 * open is attempted at most once, and a reported failure drops the shared reference for good.
 */
#include "decoder/hardware.h"

#include <mutex>

#include <unistd.h>

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace decoder {

namespace {

std::mutex g_lock;
AVBufferRef* g_device = nullptr;
bool g_tried = false;

}  // namespace

AVBufferRef* hardware_device() {
    std::lock_guard g(g_lock);
    if (!g_tried) {
        g_tried = true;
        if (access(kRenderNode, R_OK | W_OK) == 0) {
            AVBufferRef* device = nullptr;
            if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, kRenderNode, nullptr, 0) == 0) {
                g_device = device;
            }
        }
    }
    // The reference is taken under the lock, so hardware_failed cannot release the device in
    // between.
    return g_device ? av_buffer_ref(g_device) : nullptr;
}

void hardware_failed() {
    std::lock_guard g(g_lock);
    g_tried = true;
    // Decoders still holding a reference keep the device alive.
    av_buffer_unref(&g_device);
}

}  // namespace decoder
