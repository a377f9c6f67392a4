// Direct3D 12 as the proxy includes it. The methods that return structures (GetDesc, the
// descriptor heap starts) return through a hidden pointer in the runtime on both bitnesses; this
// macro makes MinGW's header spell that pointer out, so the calls and the replacements of such
// methods match the runtime's ABI by construction.
#pragma once

#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#include <d3d12.h>
#include <dxgi1_4.h>
