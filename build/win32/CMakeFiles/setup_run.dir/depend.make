# Empty dependencies file for setup_run.
# This may be replaced when dependencies are built.
