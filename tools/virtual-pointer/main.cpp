// Moves, presses and releases a pointer on a wlroots compositor through the virtual-pointer
// protocol, for whole-program tests where no pointer device exists. Positions are layout
// coordinates (logical pixels of the compositor's output layout).
//
//   virtual-pointer WIDTH HEIGHT STEP...
//
// WIDTH x HEIGHT is the layout's size; the steps run in order: "move X Y", "down" and "up" (left
// button), "rdown" and "rup" (right button), "wait MS". Between steps the compositor has
// dispatched every request, and each step waits a little so that clients see them apart.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

std::uint32_t Now() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool ParseUint(const char* text, std::uint32_t& value) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || parsed > 1000000) {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (argc < 3 || !ParseUint(argv[1], width) || !ParseUint(argv[2], height) || width == 0 ||
        height == 0) {
        std::fprintf(stderr, "usage: virtual-pointer WIDTH HEIGHT STEP...\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "virtual-pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.manager == nullptr) {
        std::fprintf(stderr, "virtual-pointer: the compositor has no virtual pointers\n");
        wl_display_disconnect(display);
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    wl_display_roundtrip(display);
    // The seat announces its new pointer capability to clients first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    int status = 0;
    for (int i = 3; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        if (step == "move" && i + 2 < argc && ParseUint(argv[i + 1], a) &&
            ParseUint(argv[i + 2], b) && a < width && b < height) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), a, b, width, height);
            i += 2;
        } else if (step == "down" || step == "up" || step == "rdown" || step == "rup") {
            const bool right = step[0] == 'r';
            const bool pressed = step == "down" || step == "rdown";
            zwlr_virtual_pointer_v1_button(
                pointer, Now(), right ? BTN_RIGHT : BTN_LEFT,
                pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (step == "wait" && i + 1 < argc && ParseUint(argv[i + 1], a)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(a));
            ++i;
            continue;
        } else {
            std::fprintf(stderr, "virtual-pointer: bad step %s\n", step.c_str());
            status = 2;
            break;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "virtual-pointer: the compositor closed the connection\n");
            status = 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat != nullptr) {
        wl_seat_destroy(globals.seat);
    }
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
