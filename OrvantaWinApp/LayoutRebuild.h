#pragma once
// Bringing what the layout window paints up to date with the document.
// Current document, UI thread.

// gSheetW and gSheetH from the active page, and gLayoutTiles with
// gTileSamples from the plot items' finished renders (an item whose render
// has not arrived has no tile yet). With rebuildAnnotations, also the image
// tiles and the object bands. Nothing without a layout document or a render
// backend.
void rebuildLayoutTilesFromDoc(bool rebuildAnnotations);
