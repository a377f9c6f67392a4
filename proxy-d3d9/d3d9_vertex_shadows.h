// Copies in system memory of the vertex buffers whose pre-transformed positions the proxy converts
// at a draw: a buffer that cannot be read back (write-only) is known only through what the game
// writes into it, so the game writes into the copy and each unlock passes the written range on.
//
// Per vertex buffer of the hooked device, in one process-wide map guarded by its own slim
// reader/writer lock (never held across a call into the runtime). A buffer gets a copy when it is
// made with a pre-transformed vertex format, or when it is first drawn with a pre-transformed
// position and can still be read. The copies go when their buffer goes or the device does.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace tarvex::d3d9 {

// Starts a copy of a buffer whose whole contents are known to be zero (just made) or read here.
void ShadowNewVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT length);
bool AdoptReadableVertexBuffer(IDirect3DVertexBuffer9* buffer);
bool HasVertexShadow(IDirect3DVertexBuffer9* buffer);
// Appends `bytes` bytes from `offset` of the buffer's contents to out; false when the range lies
// outside the buffer or its contents are not known.
bool ReadVertexShadow(IDirect3DVertexBuffer9* buffer, uint64_t offset, uint64_t bytes,
                      std::vector<uint8_t>& out);
// The device went: every copy is dropped.
void ForgetVertexShadows();

// The lock, unlock and release hooks on the buffer's method table.
void InstallVertexShadowHooks(IDirect3DVertexBuffer9* buffer);

} // namespace tarvex::d3d9
