/* The install tasks' texts that reach the user (the error box, the log's result line), in
 * English, each under the key the text tables know it by. printf formats: the arguments are
 * in the order each text names them. */
#ifndef SETUP_INSTALL_TASK_TEXTS_H
#define SETUP_INSTALL_TASK_TEXTS_H

/* task.path.separator: the folder (UTF-8) */
#define TEXT_PATH_SEPARATOR \
  "the folder %s holds a ';', which the Path variable cannot hold; choose another folder"
/* task.path.cannot: which Path ("the user's" or "the machine's") */
#define TEXT_PATH_CANNOT                                                                   \
  "cannot change %s Path variable: it cannot be read, or is no text; set it right in the " \
  "system's settings, or run setup as a user who may change it"
/* task.registry.cannot: the registry key */
#define TEXT_REGISTRY_CANNOT "cannot write the registry key %s; run setup as a user who may"
/* task.desktop.folder */
#define TEXT_DESKTOP_FOLDER "cannot find the desktop's folder for the shortcut"
/* task.desktop.choice: the checkbox on the ready and done pages */
#define TEXT_DESKTOP_CHOICE "Create a shortcut on the desktop"
/* task.path.user, task.path.machine: whose Path, for the texts above */
#define TEXT_PATH_USER "the user's"
#define TEXT_PATH_MACHINE "the machine's"

/* The ready page's lines, one a task (DescribeTasks). */
/* task.ready.path: the folder */
#define TEXT_READY_PATH "Add %s to the Path"
/* task.ready.associate: the extension, the program */
#define TEXT_READY_ASSOCIATE "Open %s files with %s"
/* task.ready.protocol: the protocol, the program */
#define TEXT_READY_PROTOCOL "Open %s: links with %s"
/* task.ready.desktop: the shortcut's name */
#define TEXT_READY_DESKTOP "Create the shortcut %s on the desktop"
/* task.ready.component: the component's title */
#define TEXT_READY_COMPONENT "Install %s"

#endif
