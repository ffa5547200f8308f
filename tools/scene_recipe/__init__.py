"""Scene generator for velmo: shoots made by a recipe of their own (room,
voices, music and noise), to check the engine on sound it was not tuned on.
Entry point: tools/make_scene.py."""
