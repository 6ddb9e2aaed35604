// Anchors the GL library target; the renderer sources sit beside it.
