#pragma once
// Bringing what the layout window paints up to date with the document.
// Current document, UI thread.

// Every change to a layout ends here: what the layout window paints is
// brought up to date with the document and the window is invalidated.
// rebuildAnnotations false (a plot item resized) only re-places the plot
// tiles; during a drag with the active layer on, the moved objects' bands are
// rebuilt alone when the split succeeds. Nothing without a layout document.
void redrawLayoutAfterEdit(bool rebuildAnnotations);

// gSheetW and gSheetH from the active page, and gLayoutTiles with
// gTileSamples from the plot items' finished renders (an item whose render
// has not arrived has no tile yet). With rebuildAnnotations, also the image
// tiles and the object bands. Nothing without a layout document or a render
// backend.
void rebuildLayoutTilesFromDoc(bool rebuildAnnotations);
