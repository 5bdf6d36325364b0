/*
 * Section printers of the summary listing. Each writes its section through the line writers
 * (dswr.h), starting on a new page; none takes arguments.
 */
#ifndef MACHINE_DATA_LISTING_SECTIONS_H
#define MACHINE_DATA_LISTING_SECTIONS_H

#ifdef __cplusplus
extern "C" {
#endif

void dshead_(void); /* header information */
void dsffil_(void); /* word address formats */
void dsgcod_(void); /* G codes */
void dsmcod_(void); /* M codes */
void dsctcm_(void); /* machine and control limits ... */
void dsdlay_(void);
void dsfeed_(void);
void dsfixt_(void);
void dslimt_(void);
void dspall_(void);
void dsrntm_(void);
void dsspcd_(void);
void dsspin_(void);
void dsthrd_(void);
void dstool_(void); /* ... to here */
void dsmot_(void);  /* motion */
void dsrot_(void);  /* rotate */
void dscyc_(void);  /* canned cycles */
void dscomm_(void); /* command formats */
void dsuser_(void); /* user commands */
void dsudt_(void);  /* user defined text output */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
