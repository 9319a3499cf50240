const CODE_LENGTH = 6;

export function keepCodeDigits(text: string): string {
  return text.replace(/[^0-9]/g, '').slice(0, CODE_LENGTH);
}

// The field's maxlength cuts pasted text before the input event sees it, so a
// pasted "12-34-56" would arrive as "12-34-" and lose two digits. A paste is
// therefore filtered first and then put in place of the selection.
export function pasteIntoCodeField(input: HTMLInputElement, event: ClipboardEvent): void {
  const pasted = event.clipboardData?.getData('text');
  if (!pasted) return;
  event.preventDefault();
  const value = input.value;
  const start = input.selectionStart ?? value.length;
  const end = input.selectionEnd ?? start;
  input.value = keepCodeDigits(value.slice(0, start) + pasted + value.slice(end));
}
