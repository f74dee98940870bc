/* KRAVinB: backup and restore of one station's or card's data files of the open
   project as a compressed .BKC file, each through a modal dialog; a call returns when
   its dialog has closed. A Qt program calls from its user-interface thread, and the
   dialog runs there; a caller without Qt may call from any thread, and the dialog
   runs on a user-interface thread of the library's own. One dialog at a time: a call
   that cannot show its dialog (another one open, a Qt program's other thread, no
   display) returns 0 at once and writes the reason on standard error. */
#ifndef KRAVINB_H
#define KRAVINB_H

#ifdef KRAVINB_BUILDING
#define KRAVINB_API __attribute__((visibility("default")))
#else
#define KRAVINB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Asked by a restore before anything is written, with the backup's model name
   (8 bytes, blank or NUL padded) and version (4 bytes). KRAVINB_ACCEPT takes the
   backup's members and leaves the unit's other files; KRAVINB_ACCEPT_REPLACING takes
   it as a unit in place of another one, whose analog connection file goes when the
   backup holds none; 0 refuses (the caller has told the user why). */
enum { KRAVINB_ACCEPT = 1, KRAVINB_ACCEPT_REPLACING = 2 };
typedef int (*KRAVinB_AcceptFn)(void* context, const char* model, const char* version);

/* Backs up station (0..63) and card (0..15, -1 = the station's own data) of the
   project work folder. parent: the caller's QWidget (may be null) that owns the
   dialog, ignored when the caller has no QApplication. 1 when a backup was written,
   else 0. */
KRAVINB_API int KRAVinB_CD_Backup(const char* projectName, int reserved, int station, int card,
                                  const char* cardName, const char* version, const char* unitText,
                                  void* parent, const char* workFolder);

/* Restores a backup chosen in the dialog into station/card. A folder of the restore's
   own in keepFolder holds copies of the replaced files while the restore runs and is
   removed afterwards; what else keepFolder holds stays. 1 when a
   unit was restored: outCardName (9 bytes), outVersion (5) and outUnitText (6)
   receive the restored unit's model, version and unit text; else 0 and the buffers
   are untouched. */
KRAVINB_API int KRAVinB_CD_Restore(const char* projectName, int reserved, int station, int card,
                                   char* outCardName, char* outVersion, char* outUnitText, void* parent,
                                   const char* workFolder, const char* keepFolder);

/* KRAVinB_CD_Restore that first asks accept (may be null) whether the chosen
   backup's unit may go into station/card, before any file is written. */
KRAVINB_API int KRAVinB_CD_RestoreChecked(const char* projectName, int reserved, int station, int card,
                                          char* outCardName, char* outVersion, char* outUnitText, void* parent,
                                          const char* workFolder, const char* keepFolder,
                                          KRAVinB_AcceptFn accept, void* acceptContext);

#ifdef __cplusplus
}
#endif

#endif
