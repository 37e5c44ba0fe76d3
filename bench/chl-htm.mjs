// Runs check-html-links over every *.htm and *.html page below ROOT. Its own command
// line globs *.html only, and the generated sites name their pages *.htm; otherwise
// this does what that command line does: read every page, resolve its local links
// and anchors, check them, print the missing ones. External links are not checked.
import path from 'path';
import { formatErrors } from 'check-html-links';
import { listFiles } from './node_modules/check-html-links/src/listFiles.js';
import { prepareFiles, validateFiles } from './node_modules/check-html-links/src/validateFolder.js';

const rootDir = path.resolve(process.argv[2] ?? '.');
const files = await listFiles('**/*.{htm,html}', rootDir);
const { numberLinks, checkLocalFiles, checkExternalLinks } = await prepareFiles(files, rootDir, {});
const { errors } = await validateFiles({ checkLocalFiles, validateExternals: false, checkExternalLinks });
console.log(`check-html-links: ${files.length} files, ${numberLinks} links, ${errors.length} missing targets`);
if (errors.length > 0) console.error(formatErrors(errors));
