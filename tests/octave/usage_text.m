function [ok, contact] = usage_text(txt, name)
% Checks the general usage text: every line byte-exact, and line 32 made of
% its fixed words, the maintainer contact set by the build (one line, not
% empty) and ".\n\n".
T = heap_texts();
tail = [".\n\n" T.close];
head = [T.usageHead T.usageContactLine];
n = numel(head);
contact = '';
if numel(txt) > n + numel(tail) && strncmp(txt, head, n) ...
   && strcmp(txt(end - numel(tail) + 1:end), tail)
  contact = txt(n + 1:end - numel(tail));
end
if ~isempty(contact) && ~any(contact == "\n")
  ok = check(true, name);
else
  % Show where it parts from the text with a placeholder contact.
  ok = check_text(txt, [head '<contact>' tail], name);
end
end
