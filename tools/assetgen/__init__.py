"""The asset generator's modules: a shared drawing core, an audio core, and one module
per asset family. tools/gen_assets.py is the command-line entry point."""
