; Plain bilinear copy: s0 (linear filtering, clamp addressing) sampled at the pixel centre times c1.xy.
ps_3_0
def c2, 0.5, 1.0, 0.0, 0.0
dcl vPos.xy
dcl_2d s0
add r0.xy, vPos.xy, c2.x
mul r0.xy, r0.xy, c1.xy
mov r0.zw, c2.z
texldl r1, r0, s0
mov oC0.xyz, r1
mov oC0.w, c2.y
