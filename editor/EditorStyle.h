#pragma once

class QStyle;

// The style of an application the editor makes for itself: the platform's usual style, except
// that its standard icons (the menu bar's overflow arrow, the message boxes' signs) read their
// pictures only when first needed. Qt keeps them in image files, and finding a reader for the
// first one loads every image-format plug-in on the system; a start shows none of them.
QStyle *NewEditorStyle();
