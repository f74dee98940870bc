/* A C program without Qt that loads KRAVinB and calls both exports through their
   interface: foreign_caller LIBRARY WORK_FOLDER BACKUP_FILE KEEP_FOLDER [ROUNDS].
   A round backs up card 3 of station 5, restores it into card 9 of station 7 and
   prints what came back. The first round runs on the main thread, each further one
   on a thread of its own that has ended before the next starts. */
#include "dialog_driver.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*BackupFn)(const char*, int, int, int, const char*, const char*, const char*, void*, const char*);
typedef int (*RestoreFn)(const char*, int, int, int, char*, char*, char*, void*, const char*, const char*);

static BackupFn backup;
static RestoreFn restore;
static char** args;

static void* round_(void* unused)
{
    (void)unused;
    const int backedUp = backup("Plant", 0, 5, 3, "QV200   ", "1.00", "UNIT1234", NULL, args[2]);
    char model[9] = "unset", version[5] = "xx", text[6] = "yy";
    const int restored = restore("Plant", 0, 7, 9, model, version, text, NULL, args[2], args[4]);
    printf("backup %d restore %d model [%s] version [%s] text [%s] dialogs [%s]\n", backedUp, restored, model,
           version, text, dialog_driver_seen());
    fflush(stdout);
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: foreign_caller LIBRARY WORK_FOLDER BACKUP_FILE KEEP_FOLDER [ROUNDS]\n");
        return 2;
    }
    args = argv;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    *(void**)&backup = dlsym(library, "KRAVinB_CD_Backup");
    *(void**)&restore = dlsym(library, "KRAVinB_CD_Restore");
    if (!backup || !restore) {
        fprintf(stderr, "exports missing\n");
        return 2;
    }
    dialog_driver_use(argv[3]);
    const int rounds = argc == 6 ? atoi(argv[5]) : 1;
    for (int r = 0; r < rounds; ++r) {
        if (r == 0) {
            round_(NULL);
            continue;
        }
        pthread_t thread;
        if (pthread_create(&thread, NULL, round_, NULL) != 0 || pthread_join(thread, NULL) != 0) {
            fprintf(stderr, "no thread\n");
            return 2;
        }
    }
    dlclose(library);
    return 0;
}
