file(REMOVE_RECURSE
  "libsetup_run.a"
)
