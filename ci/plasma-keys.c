// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Presses keys in a KWin Wayland session through KWin's fake-input
// protocol (org_kde_kwin_fake_input): KWin takes them as a keyboard of its
// own, so they go its whole input path, the screen reader's filters and
// global shortcuts included, before the focused window gets them, as a real
// keyboard's keys do. X11's tools never reach that path.
//
//   plasma-keys CODE...
//
// Each CODE is a Linux input event code (linux/input-event-codes.h), pressed
// and released. KWin hands the interface only to clients it trusts (a
// desktop file of theirs lists it in X-KDE-Wayland-Interfaces), or to all
// when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as the check's
// throwaway session is.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake_input;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    // keyboard_key came with version 4.
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s CODE...\n", argv[0]);
        return 2;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "plasma-keys: no Wayland display (WAYLAND_DISPLAY)\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input) {
        fprintf(stderr, "plasma-keys: the compositor offers this client no org_kde_kwin_fake_input "
                        "of version 4 or later\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Vireta's Plasma check", "keys for the screen-reader check");
    for (int i = 1; i < argc; i++) {
        char *end;
        long code = strtol(argv[i], &end, 10);
        if (*end || code <= 0 || code > 0x2ff) {
            fprintf(stderr, "plasma-keys: %s is no input event code\n", argv[i]);
            return 2;
        }
        // A round trip after each: the press is handled before the release.
        org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)code, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
        org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)code, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "plasma-keys: the compositor closed the connection\n");
            return 1;
        }
    }
    wl_display_disconnect(display);
    return 0;
}
