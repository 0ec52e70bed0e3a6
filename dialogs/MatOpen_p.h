#pragma once

// What the files of the MatOpen unit share. Not part of its interface.

#include <QIcon>

// The preview button's picture, "PREVIEWGLYPH": a magnifying glass over a small picture.
QIcon PreviewGlyph();
