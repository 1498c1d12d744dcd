// What tests and benchmarks share, never part of the plug-in:
// - kit_seams.h: ways into the kit's module state (library volumary_kit_seams);
// - volumary_probe.h: ways into the effect's frame state, its poses and its GPU parts;
// - test_params.h: parameter rows set in their own units, as a host sends them;
// - slices_test_util.h: temporary folder trees and small slice layout texts;
// - picture_difference.h: how far two renders lie apart (with volumary_host_render's pictures);
// - on Linux, library volumary_testing_gl: the headless GL test bed (gl_test_bed.h), the effect
//   with its slower reference paths selectable (reference_volumary.h), the extrusion program
//   from before its speed-ups (previous_extrusion.h) and with the march's probes
//   (march_probes.h).
// Include the part you need; this header only lists them.
#pragma once
