// The render-target descriptor handles (CPU handle values) that currently point at a render
// texture. Written by CreateRenderTargetView and read by the command-list hooks on any of the
// game's threads, so the set has its own lock.
#pragma once

#include <windows.h>

namespace tarvex::dxgi {

// After a render-target view was written at handle: remember it when it views a render texture,
// forget it otherwise (the descriptor was overwritten).
void NoteTargetHandle(SIZE_T handle, bool viewsRenderTexture);
bool IsTargetHandle(SIZE_T handle);

} // namespace tarvex::dxgi
