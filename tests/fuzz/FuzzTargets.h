#pragma once

// The fuzz targets: each takes one input as the bytes of a file (or of a host's file), runs the
// core's readers on it, and aborts when an invariant breaks; the sanitizers catch the rest. The
// libFuzzer programs and the replay tests run the same functions.

#include <QByteArray>

#include <array>

void FuzzMatFile(const QByteArray &data);
// The first four bytes are the size the host claims (little-endian; negative: the real size),
// the rest the file it delivers.
void FuzzHostMat(const QByteArray &data);
void FuzzColorMap(const QByteArray &data);
void FuzzBmp(const QByteArray &data);
// A script beside a few images the target makes itself: a.bmp (4 x 4), b.bmp (2 x 2), c.bmp
// (1 x 1), d.bmp (8 x 8), cut.bmp (its last row missing), and h1.png, h2.png and h3.png (palette
// PNGs that each declare 2147483647 x 2147483647).
void FuzzScript(const QByteArray &data);
// The images of a script: the first byte chooses their kind (bit 0: PNG, else BMP), the rest is
// one image file, written as p, q and r beside a script that names them on two cels, so that
// the script reader sizes up headers the input chooses.
void FuzzScriptImages(const QByteArray &data);
// Every command of celwright-cli that takes the file, run in this process: the low two bits of
// the first byte choose its kind (a MAT, a BMP, a PNG, a script beside FuzzScript's images),
// the rest is the file.
void FuzzCommands(const QByteArray &data);
// What a client sends on the shell socket: the first byte sets the size of the pieces the rest
// arrives in (1 to 256 bytes), the rest is read as the server reads it, frame by frame, each
// request parsed as the editor parses it.
void FuzzShellFrames(const QByteArray &data);

void FuzzPng(const QByteArray &data);
// The first byte chooses the import: bit 0 a PNG (else a BMP), bit 1 --resize, bits 2 and 3 the
// dithering (none, Floyd-Steinberg, ordered, none), bit 4 the sRGB distance; the rest is the
// image file, loaded with --quantize onto a ramp colour map.
void FuzzTrueColor(const QByteArray &data);
// An archive (GOB): its index, every entry read and looked up, its MATs and colour maps read
// through "ARCHIVE:NAME", and extracted again by `gob extract`.
void FuzzGobArchive(const QByteArray &data);

struct FuzzTarget
{
    const char *name; // also the folder of its corpus
    void (*run)(const QByteArray &data);
};

inline constexpr std::array<FuzzTarget, 11> FuzzTargets {{
    {"mat", FuzzMatFile},
    {"host_mat", FuzzHostMat},
    {"cmp", FuzzColorMap},
    {"bmp", FuzzBmp},
    {"script", FuzzScript},
    {"script_images", FuzzScriptImages},
    {"png", FuzzPng},
    {"truecolor", FuzzTrueColor},
    {"commands", FuzzCommands},
    {"shell", FuzzShellFrames},
    {"gob", FuzzGobArchive},
}};
