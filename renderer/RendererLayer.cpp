// Anchors the renderer library while it has no other translation unit.
namespace orv_renderer_detail {
int rendererLayerAnchor = 0;
}
