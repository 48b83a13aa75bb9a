// Looks words and resources up in an MDict dictionary with js-mdict, for mdict_readers.py.
//
// Usage: node mdict_lookup.mjs JS-MDICT-FOLDER REQUEST.json
// REQUEST: {"mdx": PATH, "words": [...], "all": [...], "mdd": PATH or null, "resources": [...]}
// Prints JSON: {"keys": N, "first": {word: definition}, "found": {word: [definition, ...]},
// "resources": {name: base64 or null}}: "first" what lookup gives of each of "words", "found"
// every entry of each of "all" (lookupAll, which reads the whole list of keys).
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [folder, requestPath] = process.argv.slice(2);
const entry = path.join(folder, 'node_modules', 'js-mdict', 'dist', 'esm', 'index.js');
const { MDX, MDD } = await import(pathToFileURL(entry).href);
const request = JSON.parse(readFileSync(requestPath, 'utf8'));
const mdx = new MDX(request.mdx);
const out = { keys: mdx.keywordList.length, found: {}, first: {}, resources: {} };
for (const word of request.words) out.first[word] = mdx.lookup(word).definition;
for (const word of request.all) out.found[word] = mdx.lookupAll(word).map((e) => e.definition);
if (request.mdd) {
  const mdd = new MDD(request.mdd);
  for (const name of request.resources) out.resources[name] = mdd.locate(name).definition;
}
process.stdout.write(JSON.stringify(out));
