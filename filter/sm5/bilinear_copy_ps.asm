// Plain bilinear copy: t0 sampled through s0 at the pixel centre times cb0[0].xy.
ps_5_0
.input SV_Position 0 position float v0 xyzw xy
.output SV_Target 0 none float o0 xyzw none
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_output o0.xyzw
dcl_temps 1
mul r0.xy, v0.xyxx, cb0[0].xyxx
sample r0.xyzw, r0.xyxx, t0.xyzw, s0
mov o0.xyz, r0.xyzx
mov o0.w, l(1.0)
ret
