#!/usr/bin/env python3
"""Writes the threat warning's tone, src/app/sounds/threat_tone.wav: two short 1 kHz beeps
(120 ms each, 60 ms apart) with 5 ms ramps so they do not click, 16-bit mono at 22050 Hz.
The WAV is committed; run this again after changing it: python3 scripts/make_threat_tone.py"""
import math
import pathlib
import struct
import wave

RATE = 22050
FREQUENCY = 1000.0
BEEP_S, GAP_S, RAMP_S = 0.120, 0.060, 0.005
LEVEL = 0.5  # of full scale


def beep():
    n = int(BEEP_S * RATE)
    ramp = int(RAMP_S * RATE)
    out = []
    for i in range(n):
        envelope = min(1.0, i / ramp, (n - 1 - i) / ramp)
        out.append(LEVEL * envelope * math.sin(2 * math.pi * FREQUENCY * i / RATE))
    return out


samples = beep() + [0.0] * int(GAP_S * RATE) + beep()
target = pathlib.Path(__file__).resolve().parent.parent / "src" / "app" / "sounds" / "threat_tone.wav"
with wave.open(str(target), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))
print(f"{target}: {len(samples)} samples")
