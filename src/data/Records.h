#pragma once
// Plain values of the archive's rows, as every subsystem passes them around. Member names
// are the column names. An integer column that is NULL in the archive reads as 0 (no
// operation needs to tell the two apart); a date that is not set is a null QDate.

#include <QDate>
#include <QString>

namespace data {

// A row of RICHIESTE: one utility contract within a declaration.
struct Richiesta {
  int ID_RICHIESTA = 0;
  int ID_RICHIEDENTE = 0;
  int ID_COMUNE_FISCALE = 0;
  QString QUALIFICA_RICHIEDENTE;
  QString COD_UTENTE;
  int COD_MERCEOLOGICO = 0;
  QDate DATA_ATTIVAZIONE;
  QString TIPOLOGIA_UTENZA;
  int ID_COMUNE_AMM = 0;
  int ID_COMUNE_CAT = 0;
  QString INDIRIZZO_UBI;
  QString TIPO_UNITA;
  QString SEZIONE;
  int FOGLIO = 0;
  int PARTICELLA = 0;
  int SUBALTERNO = 0;
  int EST_PART = 0;
  QString TIPO_PART;
  QString COD_ASSENZA_CAT;
  int MESI_FATT = 0;
  int KW = 0;
  QString SEGNO;
  int CONSUMO_ANNUO = 0;
  QString ESTREMI_CONTRATTO;
  int ID_DENUNCIA = 0;
  QDate DATA_CREAZIONE;
  int OP = 0;
  QString TIPO_CONTRATTO;
};

// A row of RICHIEDENTI: a contract holder, natural person ("P") or body ("A").
struct Richiedente {
  int ID_RICHIEDENTE = 0;
  QString TIPO_RICHIEDENTE;
  QString PERS_CF;
  QString PERS_COGNOME;
  QString PERS_NOME;
  QString PERS_SESSO;
  QDate PERS_DNASCITA;
  QString PERS_CNASCITA;
  QString PERS_PNASCITA;
  QString AZ_DENOMINAZIONE;
  QString AZ_COMUNE;
  QString AZ_PROVINCIA;
  int ID_COMUNE = 0;
  int ID_COMUNE_AZ = 0;
};

// A row of DENUNCE: one declaration of one service and reference year.
struct Denuncia {
  int ID_DENUNCIA = 0;
  int ANNO = 0;
  QString TIPO;
  int PROGRESSIVO = 0;
  QString DESCRIZIONE;
  QDate DATA_CREAZIONE;
  QString STATO;
  QString NOME_FILE;
};

// A row of COMUNI: an Italian municipality.
struct Comune {
  QString CODICE;
  QString NOME;
  QString PROV;
  QString CAP;
  int ID = 0;
};

// The sender data of a transmission file from reference year 2011 on, as the "Opzioni di
// invio" dialog collects them. Without an intermediary CfIntermediario is empty and the
// other intermediary fields are not written.
struct DatiInvio {
  QString TipoComunicazione;  // "0" ordinario, "1" sostitutivo, "2" annullamento, "3" negativa
  QString Protocollo;         // of the communication replaced or cancelled; "0" for "0" and "3"
  QString CfIntermediario;
  int CodiceCaf = 0;
  QString Impegno;  // "1" contribuente, "2" chi effettua l'invio
  QDate DataImpegno;
};

}  // namespace data
