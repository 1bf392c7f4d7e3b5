/* The install tasks' failures as the log names them, in English, with the fix for whoever reads
 * the log; the user reads the text of the key beside each (TellTaskFailure), in the run's
 * language. printf formats: the arguments are in the order each text names them. */
#ifndef SETUP_INSTALL_TASK_TEXTS_H
#define SETUP_INSTALL_TASK_TEXTS_H

/* TextTaskPathSeparator: the folder (UTF-8) */
#define TEXT_PATH_SEPARATOR \
  "the folder %s holds a ';', which the Path variable cannot hold; choose another folder"
/* TextTaskPathCannot: which Path ("the user's" or "the machine's") */
#define TEXT_PATH_CANNOT                                                                   \
  "cannot change %s Path variable: it cannot be read, or is no text; set it right in the " \
  "system's settings, or run setup as a user who may change it"
/* TextTaskRegistryCannot: the registry key */
#define TEXT_REGISTRY_CANNOT "cannot write the registry key %s; run setup as a user who may"
/* TextTaskDesktopFolder */
#define TEXT_DESKTOP_FOLDER "cannot find the desktop's folder for the shortcut"
/* whose Path, for the texts above */
#define TEXT_PATH_USER "the user's"
#define TEXT_PATH_MACHINE "the machine's"

#endif
