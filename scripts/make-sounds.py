#!/usr/bin/env python3
"""Writes the application's interface sounds (resources/sounds/*.wav).

Each sound is a short synthesised tone sequence of our own: 22.05 kHz,
16-bit mono, with a quick fade in and out so nothing clicks.
"""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "sounds")

# name: list of (frequency Hz, seconds, volume)
SOUNDS = {
    "triangle_alert": [(660, 0.09, 0.5), (440, 0.16, 0.5)],
    "echo_deny": [(220, 0.10, 0.5), (0, 0.03, 0), (220, 0.10, 0.3)],
    "click_alert": [(1200, 0.03, 0.5), (900, 0.05, 0.4)],
    "melodic2_click": [(880, 0.05, 0.4), (1320, 0.08, 0.4)],
    "melodic1_click": [(1040, 0.06, 0.4)],
    "pop_mouse_over": [(1500, 0.025, 0.3)],
    "xylophone_affirm": [(784, 0.08, 0.4), (988, 0.08, 0.4), (1175, 0.14, 0.4)],
    "round_pop_click1": [(600, 0.04, 0.4), (1000, 0.03, 0.3)],
}


def samples(parts):
    for frequency, seconds, volume in parts:
        count = int(RATE * seconds)
        fade = max(1, min(count // 4, int(RATE * 0.008)))
        for index in range(count):
            envelope = min(1.0, index / fade, (count - index) / fade)
            value = math.sin(2 * math.pi * frequency * index / RATE) if frequency else 0.0
            yield int(32767 * volume * envelope * value)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, parts in SOUNDS.items():
        with wave.open(os.path.join(OUT, name + ".wav"), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(b"".join(struct.pack("<h", s) for s in samples(parts)))


if __name__ == "__main__":
    main()
