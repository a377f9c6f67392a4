// The render-target descriptor handles (CPU handle values) that currently point at a render
// texture, and which texture. Written by CreateRenderTargetView and read by the command-list
// hooks of both paths on any of the game's threads, so the map has its own lock.
#pragma once

#include <windows.h>

namespace tarvex::dxgi {

// After a render-target view was written at handle: remember the render texture it views, or
// forget the handle when it views anything else (the descriptor was overwritten).
void NoteTargetHandle(SIZE_T handle, const void* renderTexture);
// The render texture a handle views, or null.
const void* TargetHandleTexture(SIZE_T handle);
// A render texture is released: the handles that viewed it view nothing of the proxy's now.
void ForgetTargetHandlesOf(const void* renderTexture);

} // namespace tarvex::dxgi
